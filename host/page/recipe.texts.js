'use strict';
// Texts of the mod pack recipe.
addTexts({
  ts_intro: [
    "Die Mods dieses Servers als Rezept: Mods von Thunderstore und Hexium, jede in einer festen Version, für den Server, die Spieler oder beide. Bei „Übernehmen“ löst Corvane die Abhängigkeiten auf, nimmt BepInEx und jede Abhängigkeit selbst dazu, installiert alles auf dem Server und stellt den Spieler-Teil für Wendlet bereit.",
    "The mods of this server as a recipe: mods from Thunderstore and Hexium, each in a fixed version, for the server, the players or both. On “Apply” Corvane resolves the dependencies, adds BepInEx and every dependency by itself, installs everything on the server and makes the players' part available to Wendlet.",
  ],
  ts_recipe: ["Rezept", "Recipe"],
  ts_version: ["Version", "Version"],
  ts_empty: ["Noch keine Mods im Rezept.", "No mods in the recipe yet."],
  ts_auto: ["Automatisch dazugenommen", "Added automatically"],
  ts_add: ["Mods hinzufügen", "Add mods"],
  ts_search: ["Mod suchen …", "Search for a mod …"],
  ts_find: ["Suchen", "Search"],
  ts_nohit: ["Nichts gefunden.", "Nothing found."],
  ts_in: ["im Rezept", "in the recipe"],
  ts_take: ["Hinzufügen", "Add"],
  ts_deprecated: ["veraltet", "deprecated"],
  ts_gone: ["nicht mehr verfügbar", "no longer available"],
  ts_loading: [
    "Die Mod-Liste wird geladen (beim ersten Mal kann das eine Minute dauern) …",
    "Loading the mod list (the first time this can take a minute) …",
  ],
  ts_loading_w: ["Mod-Liste", "mod list"],
});
