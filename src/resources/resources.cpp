// Holds the compiled resources (images, help pages, string table) of the program.
namespace kqzt_resources_anchor { int anchor = 0; }
