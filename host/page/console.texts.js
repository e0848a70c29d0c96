'use strict';
// Texts of the console tab and the console filter tab.
addTexts({
  con_cmd: ["Befehl an den Server …", "Command to the server …"],
  con_none: [
    "Dieses Spiel nimmt keine Befehle über die Konsole an.",
    "This game takes no commands through the console.",
  ],
  cf_hide: ["Markierten Text ausblenden", "Hide marked text"],
  cf_hide_hint: [
    "Text in der Konsole markieren – jede Zeile, die ihn enthält, wird ausgeblendet",
    "Mark text in the console – every line containing it is hidden",
  ],
  cf_show: ["Ausgeblendete zeigen", "Show hidden"],
  cf_count: ["{0} Zeilen ausgeblendet", "{0} lines hidden"],
  cf_count_1: ["1 Zeile ausgeblendet", "1 line hidden"],
  cf_tab_intro: [
    "Eine Zeile = ein Text. Jede Konsolenzeile, die einen davon enthält, wird ausgeblendet (nicht gelöscht – „Ausgeblendete zeigen“ in der Konsole holt sie zurück). Gilt für diesen Server, auch in Glyphen.",
    "One line = one text. Every console line containing one of them is hidden (not deleted – “Show hidden” in the console brings them back). Applies to this server, also in Glyphen.",
  ],
  con_find: ["In der Konsole suchen …", "Search the console …"],
  con_prev: ["Vorheriger Treffer (Umschalt+Enter)", "Previous match (Shift+Enter)"],
  con_next: ["Nächster Treffer (Enter)", "Next match (Enter)"],
  con_found: ["{0} von {1}", "{0} of {1}"],
  con_nofound: ["keine Treffer", "no matches"],
  cf_saved: ["Gespeichert – {0} Filter", "Saved – {0} filters"],
  cf_saved_1: ["Gespeichert – 1 Filter", "Saved – 1 filter"],
});
