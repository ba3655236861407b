// Handlers of the movie tab.

#include "app/Form1.h"

namespace Vantrim {

void Form1::btnFindFolder_Click() {}
void Form1::btnRenameMovies_Click() {}

} // namespace Vantrim
