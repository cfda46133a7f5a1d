#pragma once

// The parameter options shared by the commands that enhance pages.

#include <string>
#include <vector>

#include "params/param_block.h"

namespace tintora::cli {

// Builds a set from the defaults, then "--preset NAME" (applied as loading a
// named set does, wherever it appears; given once at most), then each
// "--set Name=Value" in the order given. Name is a slot name exactly as in the
// parameter table; Value a decimal integer in the int range. Both options also
// take the "--option=argument" form. Every other argument is returned in
// `rest` in order; "--" and everything after it are passed on untouched.
// False, after a short message on stderr, for an unknown set name or slot
// name, a value that is not an integer, or an option without its argument.
bool ParseParamOptions(const std::vector<std::string>& args, CParaBlock& params, std::vector<std::string>& rest);

// The help lines of --preset and --set.
std::string ParamOptionsHelp();

// Parses one "Name=Value"; false with a message in `error` when it is not one.
bool ParseSetAssignment(const std::string& text, ParamIndex& slot, int& value, std::string& error);

}  // namespace tintora::cli
