#pragma once

// Qt's own texts (the buttons of message boxes, the file dialogs) in the user's language, from
// Qt's translations (Debian: qt6-translations-l10n). True when a translation was loaded; the
// English texts stay otherwise.
bool LoadQtTranslations();
