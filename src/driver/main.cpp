#include <iostream>
#include <string>

#include "board/game.h"

int main() {
  tarvelo::Game game;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
