#include <iostream>

#include "driver/startup.h"
#include "search/search_engine.h"

int main(int argc, char** argv) {
  // The one search engine of the program: its tables, threads and settings.
  tarvelo::Engine engine;
  return tarvelo::runEngine(engine, argc, argv, std::cin);
}
