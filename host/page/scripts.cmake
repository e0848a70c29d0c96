# The page's style sheets: the shared one first, then one per pane (a pane's
# rules live beside its script, e.g. files.css for files.js).
set(ZDL_PAGE_STYLES
  style.css
  console.css
  waechter.css
  cfgs.css
  shop.css
  guard.css
  files.css
  map.css
  team.css
  table.css
  mods.css
  spark.css
  palette.css
)

# The page's scripts in load order. Each defines the global functions that the
# host and the other panes call by name; the page starts once all are loaded.
# The frame and the shared files come first; then the servers section's list,
# detail view, jobs and overview; then one file per pane.
set(ZDL_PAGE_SCRIPTS
  catalogue.js
  frame.texts.js
  update.texts.js
  list.texts.js
  detail.texts.js
  jobs.texts.js
  overview.texts.js
  console.texts.js
  settings.texts.js
  cfgs.texts.js
  team.texts.js
  log.texts.js
  files.texts.js
  plugins.texts.js
  shop.texts.js
  orders.texts.js
  names.texts.js
  table.texts.js
  guard.texts.js
  recipe.texts.js
  pack.texts.js
  mods.texts.js
  map.mt.js
  common.js
  table.js
  frame.js
  panes.js
  update.js
  record.js
  list.js
  detail.js
  jobs.js
  overview.js
  sgr.js
  console.js
  settings.js
  notify.js
  waechter.catalogue.js
  waechter.js
  waechter.admin.js
  cfgs.js
  plugins.js
  shop.js
  orders.js
  names.js
  guard.js
  files.js
  map.js
  team.js
  log.js
  mods.js
  spark.js
  palette.js
)
