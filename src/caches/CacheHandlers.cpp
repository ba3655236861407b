// Handlers of the graphics cache and logo cache tabs.

#include "app/Form1.h"

namespace Vantrim {

void Form1::btnView_Click() {}
void Form1::btnCleanse_Click() {}
void Form1::btnCleanLogo_Click() {}

} // namespace Vantrim
