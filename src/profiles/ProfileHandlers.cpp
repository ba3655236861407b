// Handlers of the profile tabs: account settings, server history and server
// favourites.

#include "app/Form1.h"

namespace Vantrim {

void Form1::tabFav_Click() {}
void Form1::cmbProfiles_SelectedIndexChanged() {}
void Form1::btnApplyChanges_Click() {}
void Form1::btnCleanHistory_Click() {}
void Form1::btnUpdateProf_Click() {}

} // namespace Vantrim
