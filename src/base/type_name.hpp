#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace corvantel {

// Readable name of a type for fatal messages ("corvantel::Hosts", not "N9corvantel5HostsE").
template <typename T>
std::string type_name() {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(typeid(T).name());
}

}  // namespace corvantel
