// On Linux a combo box's accessible name is its current text, so a screen reader never
// hears what the combo chooses. Combos that carry an accessible name of their own are
// given an interface that reports that name, with the current text as the value.
#pragma once

// Installs the interface once per process; later calls do nothing.
void InstallNamedComboAccessible();
