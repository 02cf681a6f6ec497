#pragma once
// What screen readers see of the windows (through the toolkit's accessibility, on AT-SPI): the
// menu's painted controls get roles, names and actions; the rich edits read as text.

// Installs the interfaces; call once the application object exists, before any window.
void InstallMenuAccessibility();

// The keyboard moved the mark to the k-th letter (1..26): a screen reader hears that letter
// as the focus.
void AnnounceKeyboardMark(int k);
