#include "QVFormLink.h"

namespace {

TQVFormLink *installed = nullptr;

} // namespace

TQVFormLink *FormLink() {
  static TQVFormLink none;
  return installed ? installed : &none;
}

void SetFormLink(TQVFormLink *link) {
  installed = link;
}
