// Runs the real WebKitGTK window with the real App, page and bridge, and
// plays a script in the page once it made its first bound call: the flows of
// a pane as a member would go through them, in the real web view.
//
//   zdl_gui_drive SCRIPT
//
// SCRIPT is a file of JavaScript run in the page; it reports with
// report(value). Standard output, one line each:
//   REPORT {…}  a value the script reported
//   END         the window was closed and the loop ended
// Reports travel through the page's own transport under the name "drive",
// which the host never binds.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "window_run.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: zdl_gui_drive SCRIPT" << std::endl;
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream body;
  body << in.rdbuf();
  const std::string script = "(async () => {\n  const report = (v) => window.__goCall('drive', 0, [v]);\n"
                             "  try {\n" + body.str() + "\n  } catch (e) {\n"
                             "    report({ error: String(e && e.stack || e) });\n  }\n})();";

  zdl::guitest::runWindow("drive", [](const std::string& v) { std::cout << "REPORT " << v << std::endl; }, script);
}
