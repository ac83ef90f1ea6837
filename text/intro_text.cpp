#include "text/intro_text.h"

#include "driver/demo.h"

namespace retrace {

void runIntroText(Demo& demo) {}

}  // namespace retrace

namespace retrace {

void fillIntroPages(Demo& demo) {}

}  // namespace retrace
