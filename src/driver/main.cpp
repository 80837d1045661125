#include <iostream>

#include "driver/startup.h"

int main(int argc, char** argv) { return tarvelo::runEngine(argc, argv, std::cin); }
