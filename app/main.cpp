// The process entry: the program's resources, then the class library.
#include "platform/afx/entry.h"
#include "resources/resources.h"

int main(int argc, char** argv) {
  resources::RegisterAll();
  return AfxRunProgram("tabrelo", argc, argv);
}
