#include "writer_app.h"

int main(int argc, char** argv) {
  corvane::WriterApp app(argc, argv);
  return app.InitInstance();
}
