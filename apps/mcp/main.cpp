// vantorel-mcp: the MCP server an AI client starts over stdio.
#include "apps/mcp/server/program.hpp"

int main(int argc, char** argv) {
  using namespace vantorel::apps::mcp;
  // The tool router plugs in here; until then the catalogue is empty.
  return server::program_main(argc, argv, [](std::shared_ptr<control::ControlClient>, server::ToolProfile) {
    return std::make_shared<server::ToolTable>();
  });
}
