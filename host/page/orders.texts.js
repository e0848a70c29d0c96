'use strict';
// Texts of the orders tab.
addTexts({
  or_open: ["offen", "open"],
  or_done: ["erledigt", "done"],
  or_notfound: ["nicht gefunden", "not found"],
  or_refunded: ["erstattet", "refunded"],
  or_all: ["alle", "all"],
  or_none: ["Keine Bestellungen.", "No orders."],
  or_when: ["Wann", "When"],
  or_player: ["Spieler", "Player"],
  or_refund: ["Erstatten", "Refund"],
  or_refund_q: [
    "„{0}“ ({1} Coins) an {2} erstatten? Die Coins gehen zurück, der Spieler sieht das in Wendlet.",
    "Refund “{0}” ({1} coins) to {2}? The coins go back, the player sees it in Wendlet.",
  ],
  or_by: ["{0} · {1}", "{0} · {1}"],
  or_find: ["Spieler, Artikel oder Ingame-Name", "Player, item or in-game name"],
  or_alldone: ["Alle angezeigten erledigt", "Mark all shown as done"],
  or_alldone_q: [
    "{0} angezeigte Bestellungen (offen oder nicht gefunden) als erledigt markieren?",
    "Mark {0} shown orders (open or not found) as done?",
  ],
  or_alldone_q_1: [
    "1 angezeigte Bestellung (offen oder nicht gefunden) als erledigt markieren?",
    "Mark 1 shown order (open or not found) as done?",
  ],
  or_alldone_yes: ["Als erledigt markieren", "Mark as done"],
  or_alldone_failed: ["{0} von {1} markiert. Fehlgeschlagen: {2}", "{0} of {1} marked. Failed: {2}"],
});
