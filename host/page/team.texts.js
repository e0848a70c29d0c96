'use strict';
// Texts of the team section: members, roles and invitations.
addTexts({
  team: ["Dein Team", "Your team"],
  member: ["Mitglied", "Member"],
  role: ["Rolle", "Role"],
  manager: ["Verwalter", "Manager"],
  servers: ["Server", "Servers"],
  state: ["Status", "State"],
  last: ["zuletzt gesehen", "last seen"],
  never: ["nie", "never"],
  st_pending: ["wartet auf QUENDOs Freigabe", "waiting for QUENDO's approval"],
  st_active: ["aktiv", "active"],
  st_blocked: ["gesperrt", "blocked"],
  invite: ["Einladen", "Invite"],
  invites: ["Offene Einladungen", "Open invitations"],
  until: ["bis {0}", "until {0}"],
  withdraw: ["Zurückziehen", "Withdraw"],
  block: ["Sperren", "Block"],
  unblock: ["Entsperren", "Unblock"],
  roles: ["Rollen", "Roles"],
  role_add: ["+ Rolle", "+ Role"],
  role_name: ["Name der Rolle", "Role name"],
  role_mgr_hint: [
    "Rollen gelten für eure ganze Community. Eine Rolle, die jemand noch hat, lässt sich nicht löschen.",
    "Roles apply to your whole community. A role someone still has cannot be deleted.",
  ],
  inv_for: ["Für wen? (Name, wie er im Protokoll erscheint)", "For whom? (name as it shows in the log)"],
  inv_mgr: [
    "als Verwalter (darf alles, was ihr dürft, inklusive Team)",
    "as manager (may everything you may, team included)",
  ],
  inv_done_t: ["Einladung erstellt", "Invitation created"],
  inv_done: [
    "Schick diese Einladung an <b>{0}</b>. Sie gilt <b>einmal</b> und bis <b>{1}</b>. Danach gibt QUENDO die Person einmal frei.",
    "Send this invitation to <b>{0}</b>. It works <b>once</b> and until <b>{1}</b>. Then QUENDO approves the person once.",
  ],
  rights_of: ["Rechte von {0}", "Rights of {0}"],
  del_q: ["{0} entfernen?", "Remove {0}?"],
  del_t: [
    "Die Person kommt sofort nicht mehr an die Server und bräuchte eine neue Einladung.",
    "The person loses access at once and would need a new invitation.",
  ],
});
