# The page's scripts in load order. Each defines the global functions that the
# host and the other panes call by name; the page starts once all are loaded.
set(ZDL_PAGE_SCRIPTS
  catalogue.js
  common.js
  frame.js
  update.js
  servers.js
  console.js
  settings.js
)
