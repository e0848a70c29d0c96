// The starter's error message in a build without GTK: standard error.
#include <iostream>
#include <string>

namespace zdl::starter {

void showError(const std::string& title, const std::string& text) { std::cerr << title << ": " << text << std::endl; }

}  // namespace zdl::starter
