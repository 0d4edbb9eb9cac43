#include "app/app_main.hpp"

int main(int argc, char** argv) { return corvantel::app_main(argc, argv); }
