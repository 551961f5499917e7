#pragma once
// kvtool ports: the parallel and serial ports of this machine, who may use
// them, and the line that maps each; no port is opened.
namespace tools {

int ports_main(int argc, char** argv, int first);

}  // namespace tools
