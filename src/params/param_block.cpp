#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "formats/jpeg2000.h"
#include "image/resample.h"
#include "params/param_block.h"

namespace tintora {

namespace {

bool SlotValid(ParamIndex slot)
{
    return SlotNumber(slot) >= 0 && SlotNumber(slot) < kParamCount;
}

// Length in bytes of the first `maxChars` UTF-8 characters of `text`. A byte
// that is not a continuation byte starts a character, so a cut never splits
// one; stray continuation bytes stay with the character before them.
size_t Utf8PrefixBytes(const std::string& text, int maxChars)
{
    int chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation && chars++ == maxChars)
            return i;
    }
    return text.size();
}

}  // namespace

CParaBlock::CParaBlock()
{
    Reset();
}

int CParaBlock::GetValue(ParamIndex slot) const
{
    if (!SlotValid(slot))
        return 0;
    std::lock_guard<std::mutex> hold(lock_);
    return values_[SlotNumber(slot)];
}

void CParaBlock::SetValue(ParamIndex slot, int value)
{
    if (!SlotValid(slot))
        return;
    std::lock_guard<std::mutex> hold(lock_);
    values_[SlotNumber(slot)] = value;
}

std::string CParaBlock::GetName() const
{
    // A copy under the lock: a std::string cannot be read while another
    // thread reassigns it.
    std::lock_guard<std::mutex> hold(lock_);
    return name_;
}

void CParaBlock::SetName(const std::string& utf8)
{
    const std::string kept = utf8.substr(0, Utf8PrefixBytes(utf8, kParamNameChars));
    std::lock_guard<std::mutex> hold(lock_);
    name_ = kept;
}

void CParaBlock::Reset()
{
    std::lock_guard<std::mutex> hold(lock_);
    name_.clear();
    for (ParamIndex slot : kAllSlots)
        values_[SlotNumber(slot)] = ParamInfoOf(slot).defaultValue;
}

bool CParaBlock::CopyFrom(const CParaBlock& source)
{
    if (&source == this)
        return true;
    // A consistent copy of the source under its lock, then the change under
    // ours: never both locks at once, so sets copied both ways (a window's
    // set into the program-wide one and back) cannot deadlock.
    int32_t values[kParamCount];
    std::string name;
    {
        std::lock_guard<std::mutex> holdSource(source.lock_);
        std::copy(std::begin(source.values_), std::end(source.values_), values);
        name = source.name_;
    }
    std::lock_guard<std::mutex> holdThis(lock_);
    bool same = true;
    if (name_ != name) {
        name_ = std::move(name);
        same = false;
    }
    for (int i = 0; i < kParamCount; ++i) {
        if (values_[i] != values[i]) {
            values_[i] = values[i];
            same = false;
        }
    }
    return same;
}

CParaBlock CurrentParams;
int ParamsPerWindow = 0;

namespace {

thread_local const CParaBlock* t_threadParams = nullptr;

const CParaBlock& HookParams()
{
    return t_threadParams ? *t_threadParams : CurrentParams;
}
int CurrentResizeType()
{
    return HookParams().GetValue(ParamIndex::ResizeType);
}
int CurrentJp2RateSlot()
{
    return HookParams().GetValue(ParamIndex::Jp2Rate);
}

// Installed here because CurrentParams lives in this file: any program that
// uses the parameter set links this initialiser, so ResizeTo follows
// CurrentParams' ResizeType and the JPEG 2000 writer its Jp2Rate whichever
// set a caller applies.
struct InstallHooks {
    InstallHooks()
    {
        SetResizeMethodSource(&CurrentResizeType);
        SetJp2RateSource(&CurrentJp2RateSlot);
    }
} installHooks;

}  // namespace

ScopedThreadParams::ScopedThreadParams(const CParaBlock& params) : saved_(t_threadParams)
{
    t_threadParams = &params;
}

ScopedThreadParams::~ScopedThreadParams()
{
    t_threadParams = saved_;
}

std::string CropSummary(const CParaBlock& params)
{
    static constexpr struct {
        ParamIndex slot;
        const char* format;
    } kParts[] = {
        {ParamIndex::CroppingLeft_P, "左%.1f%%"},
        {ParamIndex::CroppingTop_P, ", 上%.1f%%"},
        {ParamIndex::CroppingRight_P, ", 右%.1f%%"},
        {ParamIndex::CroppingBottom_P, ", 下%.1f%%"},
    };
    std::string text;
    for (const auto& part : kParts) {
        const int v = params.GetValue(part.slot);
        if (v == 0)
            continue;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, part.format, v * 0.1);
        text += buffer;
    }
    if (params.GetValue(ParamIndex::FillBlank) != 0)
        text += ", 填白";
    if (!text.empty() && text[0] == ',')
        text.erase(0, 2);
    return text;
}

}  // namespace tintora
