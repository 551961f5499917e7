#pragma once
// kvtool record: the analyser's recording, headless, of any length.
namespace tools {

int record_main(int argc, char** argv, int first);

}  // namespace tools
