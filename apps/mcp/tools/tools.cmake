# The tool router (records, argument types, published input schemas) and
# the reference texts it and the resources serve. Included by
# apps/mcp/CMakeLists.txt after the program targets exist.
include("${CMAKE_CURRENT_LIST_DIR}/embed.cmake")

set(_mcp_generated "${CMAKE_BINARY_DIR}/generated/apps/mcp")
file(GLOB _mcp_reference_texts CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/apps/mcp/reference/*.md")
list(FILTER _mcp_reference_texts EXCLUDE REGEX "/README\\.md$")
vantorel_embed_files("${_mcp_generated}/reference_texts.cpp"
  vantorel::apps::mcp::reference reference_text_files ${_mcp_reference_texts})
target_sources(vantorel_mcp_reference PRIVATE "${_mcp_generated}/reference_texts.cpp")

file(GLOB _mcp_schema_documents CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/apps/mcp/tools/schemas/*.json")
file(GLOB _mcp_descriptions CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/apps/mcp/tools/descriptions/*.txt")
vantorel_embed_files("${_mcp_generated}/tool_documents.cpp"
  vantorel::apps::mcp::tools schema_document_files ${_mcp_schema_documents})
vantorel_embed_files("${_mcp_generated}/tool_descriptions.cpp"
  vantorel::apps::mcp::tools description_files ${_mcp_descriptions})

vantorel_module(vantorel_mcp_tools
  DIRS apps/mcp/tools
  DEPS vantorel_mcp_control vantorel_mcp_reference vantorel_json vantorel_base)
target_sources(vantorel_mcp_tools PRIVATE
  "${_mcp_generated}/tool_documents.cpp" "${_mcp_generated}/tool_descriptions.cpp")
# The rooms of the tools, lowest first (README.md says what each holds);
# schemas/ and descriptions/ hold the documents router/ compiles in.
vantorel_floors(apps/mcp/tools
  FLOORS descriptions,router,schemas answer args core_profile assembly,materials,modeling,view
         drawing,quality,session,sketch inspect,report handlers
  BEFORE vantorel_mcp_tools)

target_link_libraries(vantorel-mcp PRIVATE vantorel_mcp_tools)
target_compile_definitions(vantorel_mcp_tools PUBLIC VANTOREL_SUPPORT_EMAIL="${VANTOREL_SUPPORT_EMAIL}")
# The control library's reason: g++ 12 reports a mismatch between a
# coroutine frame's operator new and delete that is not there (both are
# Asio's) in some handlers with several suspension points.
target_compile_options(vantorel_mcp_tools PRIVATE -Wno-mismatched-new-delete)
# Verdict labels are lower-cased by the full Unicode mapping.
find_package(ICU REQUIRED COMPONENTS uc)
target_link_libraries(vantorel_mcp_tools PRIVATE ICU::uc)
