#pragma once

#include <QString>

// Where PhonebookPull is found: in the working directory, beside RingWatch, else on PATH;
// empty when nowhere.
QString ImporterPath();

// Starts PhonebookPull in the working directory (where it writes address.lst), without
// waiting for it; false when it is not found or cannot be started.
bool StartImporter();
