# The page's scripts in load order. Each defines the global functions that the
# host and the other panes call by name; the page starts once all are loaded.
# The frame and the shared files come first; then the servers section's list,
# detail view, jobs and overview; then one file per pane.
set(ZDL_PAGE_SCRIPTS
  catalogue.js
  common.js
  frame.js
  panes.js
  update.js
  record.js
  list.js
  detail.js
  jobs.js
  overview.js
  console.js
  settings.js
)
