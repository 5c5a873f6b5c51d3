#pragma once
// Windows' wide texts and our UTF-8 ones, converted where a Windows call takes or gives them.
#include <string>
#include <string_view>

namespace vask {

std::wstring WideOf(std::string_view utf8);
std::string Utf8Of(std::wstring_view wide);

}  // namespace vask
