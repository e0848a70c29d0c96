// A stand-in for the application in an installed layout: writes its own
// path, working folder and arguments to started.txt in the base folder (two
// folders up; appended to what is there, and put in place whole), then ends.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/desktop.h"
#include "platform/os.h"

using namespace zdl;

int main(int argc, char** argv) {
  const std::string exe = platform::executablePath();
  const auto base = os::pathOf(exe).parent_path().parent_path().parent_path();
  // Whole or not at all: the tests read the file the moment it is there.
  std::string text;
  {
    std::ifstream in(base / "started.txt", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  text += exe + "\n" + os::utf8Of(std::filesystem::current_path()) + "\n";
  for (const auto& a : os::arguments(argc, argv)) text += a + "\n";
  const auto part = base / "started.txt.part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return 1;
  }
  std::filesystem::rename(part, base / "started.txt");
  return 0;
}
