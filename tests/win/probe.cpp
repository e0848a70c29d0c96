// A stand-in for the application in an installed layout: writes its own
// path, working folder and arguments to started.txt in the base folder (two
// folders up), then ends.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/desktop.h"
#include "platform/os.h"

using namespace zdl;

int main(int argc, char** argv) {
  const std::string exe = platform::executablePath();
  const auto base = os::pathOf(exe).parent_path().parent_path().parent_path();
  std::ofstream out(base / "started.txt", std::ios::binary | std::ios::app);
  out << exe << "\n" << os::utf8Of(std::filesystem::current_path()) << "\n";
  for (const auto& a : os::arguments(argc, argv)) out << a << "\n";
  return 0;
}
