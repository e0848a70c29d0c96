'use strict';
// Texts of the activity log and of the access section.
addTexts({
  log_none: ["Noch nichts protokolliert.", "Nothing logged yet."],
  fp: ["Dein Fingerabdruck", "Your fingerprint"],
  forget: ["Zugang von diesem PC entfernen", "Remove access from this PC"],
  forget_t: [
    "Dein Schlüssel wird von diesem PC gelöscht. Danach brauchst du eine neue Einladung. Zum Bestätigen <b>LÖSCHEN</b> eintippen:",
    "Your key is deleted from this PC. Afterwards you need a new invitation. To confirm, type <b>DELETE</b>:",
  ],
});
