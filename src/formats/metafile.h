#pragma once

// Windows metafiles (WMF, with libwmf) and enhanced metafiles (EMF, with
// libemf2svg), drawn at 96 pixels per inch onto white by librsvg.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_image.h"

namespace tintora {

// Tells WMF from EMF by the content. grey is always 0.
int DecodeMetafileBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);

}  // namespace tintora
