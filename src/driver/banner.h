// The start-up banner. It is kept scrambled in the program and unscrambled when shown; its first
// twelve characters are the engine's name that the interface displays.
#pragma once

#include <string>
#include <string_view>

namespace tarvelo {

constexpr std::string_view ENGINE_NAME = "Tarvelo 1.00";
constexpr size_t ENGINE_NAME_LENGTH = 12;

// The stored bytes, zero-terminated.
extern const unsigned char ScrambledBanner[];

std::string unscrambleBanner(const unsigned char* scrambled);

}  // namespace tarvelo
