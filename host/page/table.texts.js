'use strict';
// Texts of the table for long lists.
addTexts({
  tb_find: ["Filtern", "Filter"],
  tb_count: ["{0} von {1} angezeigt", "{0} of {1} shown"],
  tb_nomatch: ["Nichts passt zum Filter.", "Nothing matches the filter."],
  tb_all: ["Alle angezeigten auswählen", "Select all shown"],
  tb_pick: ["{0} auswählen", "Select {0}"],
  tb_nsel: ["{0} ausgewählt", "{0} selected"],
  tb_more: ["und {0} weitere", "and {0} more"],
});
