'use strict';
// Texts of the activity log and of the access section.
addTexts({
  log_none: ["Noch nichts protokolliert.", "Nothing logged yet."],
  log_time: ["Zeit", "Time"],
  log_who: ["Wer", "Who"],
  log_what: ["Was", "What"],
  log_server: ["Server", "Server"],
  log_span: ["Zeitraum", "Time span"],
  log_anyone: ["Alle Mitglieder", "All members"],
  log_anyserver: ["Alle Server", "All servers"],
  log_always: ["Gesamter Zeitraum", "Any time"],
  log_day: ["Letzte 24 Stunden", "Last 24 hours"],
  log_week: ["Letzte 7 Tage", "Last 7 days"],
  log_month: ["Letzte 30 Tage", "Last 30 days"],
  log_year: ["Letztes Jahr", "Last year"],
  log_find: ["Im Protokoll suchen …", "Search the log …"],
  log_reload: ["⟳ Neu laden", "⟳ Reload"],
  log_count: ["{0} von {1} angezeigt ({2} insgesamt)", "{0} of {1} shown ({2} in all)"],
  log_more: ["Ältere zeigen", "Show older"],
  log_nomatch: ["Kein Eintrag passt zum Filter.", "No entry matches the filter."],
  fp: ["Dein Fingerabdruck", "Your fingerprint"],
  forget: ["Zugang von diesem PC entfernen", "Remove access from this PC"],
  forget_t: [
    "Dein Schlüssel wird von diesem PC gelöscht. Danach brauchst du eine neue Einladung. Zum Bestätigen <b>LÖSCHEN</b> eintippen:",
    "Your key is deleted from this PC. Afterwards you need a new invitation. To confirm, type <b>DELETE</b>:",
  ],
});
