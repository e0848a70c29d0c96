'use strict';
// The text catalogue: two complete tables that match key for key, and the
// lookup rules every pane relies on.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

// Every key the screens and panes look up, by screen.
const KEYS = {
  access: 'welcome welcome_t inv pw pw2 pw_hint join joining locked locked_t unlock pending pending_t check blocked_t unknown_t',
  update: 'upd_btn upd_t upd_q upd_go upd_load upd_restart upd_req upd_req_t',
  shared: 'lockbtn lang error you choice_none loading save cancel ok yes no copy copied all edit remove send live server version none',
  nav: 'n_servers n_team n_log n_access',
  list: 'mine mine_hint players cpu ram',
  states: 'running starting stopped failed crashing vm-off unknown busy',
  detail: 'back start stop restart update since crashes ports cores ask_t ask_stop ask_restart ask_update job_ok job_err job_in_console',
  tabs: 't_status t_console t_filter t_settings t_mods t_cfgs t_plugins t_pack t_shop t_orders t_names t_guard t_map t_waechter t_files t_log t_soon',
  overview: 'errors o_server o_game o_state o_addr o_mem o_cpu o_slots o_build o_created o_updated o_settings o_mods o_mods_srv o_mods_cli o_none o_secret locked_note',
  backup: 'b_title b_on b_what b_mods b_config b_saves b_keep b_hint b_only_mgr b_last b_never b_saved',
  steps: 'step_gsqueue step_gsbackup step_gsunpack step_gsresolve step_gsdlmods step_gspkg step_gssteam step_gsdl step_gsver step_gsprep step_gscfgprobe step_gsstart step_gsstop step_gsrestart',
  console: 'con_cmd con_none cf_hide cf_hide_hint cf_show cf_count cf_tab_intro cf_saved',
  settings: 'set_tpl_new set_reload set_search set_all set_general set_nohit set_note set_ro door_on door_t door_saved_on door_saved_off',
  cfgModes: 'cf2_intro cf2_none cf2_err cf2_search cf2_all_lock cf2_all_free cf2_count cf2_file cf2_for cf2_lock cf2_free cf2_server cf2_saved',
  cfgEditor: 'cf3_report cf3_done cf3_bad cf3_probe cf3_probe_hint cf3_client cf3_new cf3_changed cf3_open cf3_back cf3_line cf3_issues cf3_ok ' +
    'cf3_is_empty cf3_is_binary cf3_is_json cf3_is_noeq cf3_is_dup cf3_is_orphan cf3_is_range cf3_is_choice cf3_m_set cf3_m_text cf3_compare ' +
    'cf3_v_none cf3_v_base cf3_v_at cf3_before cf3_setting cf3_now cf3_editable cf3_take cf3_take_s cf3_drop cf3_renamed cf3_st_new ' +
    'cf3_st_changed cf3_st_reset cf3_st_orphan cf3_st_dup cf3_st_gone cf3_save_hint cf3_save cf3_nochange cf3_saved',
  team: 'team member role manager servers state last never st_pending st_active st_blocked invite invites until withdraw block unblock roles ' +
    'role_add role_name role_mgr_hint inv_for inv_mgr inv_done_t inv_done rights_of del_q del_t',
  perms: 'pm_see_live pm_see_players pm_see_errors pm_see_console pm_see_settings pm_see_secrets pm_see_audit pm_do_start pm_do_stop ' +
    'pm_do_restart pm_do_command pm_do_update pm_do_settings pm_team pm_do_shop pm_do_orders pm_see_map pm_do_map pm_do_kick pm_do_guard ' +
    'pm_see_files pm_do_files pm_do_mods',
  logAccess: 'log_none fp forget forget_t',
  files: 'f_root f_up f_mkdir f_new f_reload f_name f_size f_date f_empty f_full f_dl f_edit f_ren f_del f_hint f_newdir f_newfile f_newname ' +
    'f_exists f_over f_delq f_delt f_deldir f_uploading f_downloading f_dldone f_show f_upok f_saved f_close f_unsaved f_link f_badname f_taken',
  modules: 'pl_intro pl_none pl_side_server pl_side_client pl_side_both pl_connect pl_update pl_ver pl_vh_note pl_7_note pl_apply pl_bep_t pl_bep_on pl_applied',
  shop: 'sh_intro sh_new sh_none sh_item sh_price sh_state sh_sold sh_rejected sh_pending sh_off sh_live sh_live_is sh_reason sh_edit sh_on_btn ' +
    'sh_off_btn sh_del_t sh_del_q sh_del sh_edit_t sh_name sh_desc sh_cool sh_cool_hint sh_stock sh_stock_ph sh_release_note sh_send',
  orders: 'or_open or_done or_notfound or_refunded or_all or_none or_when or_player or_refund or_refund_q or_by',
  names: 'nm_intro nm_none nm_linked nm_linked_t nm_free nm_free_q nm_ingame',
  guard: 'gd_players gd_roles gd_admins gd_bans gd_lists gd_log gd_reload gd_missing gd_sub gd_sub_old gd_on gd_off gd_nostatus gd_noplayers ' +
    'gd_name gd_id gd_role gd_reason gd_date gd_kick gd_ban gd_unban gd_mkadmin gd_addrole gd_kick_t gd_ban_t gd_reason_ph gd_sent gd_saved ' +
    'gd_unsaved gd_leave gd_roles_hint gd_newrole gd_rename gd_delrole gd_newrole_t gd_rename_t gd_delrole_q gd_noroles gd_rolecount ' +
    'gd_sec_cmds gd_all_cmds gd_more_cmds gd_sec_auto gd_sec_bg gd_all_bg gd_sec_rights gd_sec_extras gd_all_rights gd_more_rights ' +
    'gd_sec_players gd_norole_players gd_add gd_pick gd_name_ph gd_badid gd_admins_hint gd_noadmins gd_bans_hint gd_nobans gd_ban_id ' +
    'gd_unban_q gd_nolog gd_list_names gd_list_hints gd_cmd_names gd_right_names gd_bg_names',
  recipe: 'ts_intro ts_recipe ts_version ts_empty ts_auto ts_add ts_search ts_find ts_nohit ts_in ts_take ts_deprecated ts_gone ts_loading ts_loading_w',
  pack: 'pk_size pk_client pk_server pk_n pk_size_hint pk_banner pk_banner_hint pk_choose pk_remove pk_nobanner pk_focus_hint pk_tile pk_page ' +
    'pk_zoom pk_reset pk_focus_save pk_play pk_btn pk_btn_std pk_btn_save pk_desc pk_desc_hint pk_log pk_new pk_version pk_text pk_add pk_auto ' +
    'pk_k_add pk_k_update pk_k_remove pk_s_client pk_s_server pk_s_both pk_edit_t pk_del_q pk_none pk_saved pk_by pack.banner',
  folderMods: 'm_intro m_open m_reload m_none m_unpacking m_failed m_mod m_side m_target m_off m_server m_client m_both m_t_mods m_t_game ' +
    'm_t_appdata m_active m_dll m_noinfo m_foreign m_pending m_stopnote m_apply m_backup m_client_later m_by',
};
const MAPS = ['gd_list_names', 'gd_list_hints', 'gd_cmd_names', 'gd_right_names', 'gd_bg_names'];

const holes = (text) => [...new Set(text.match(/\{\d\}/g) || [])].sort();

test('both tables hold the same keys in the same order with the same placeholders', () => {
  const T = evalIn(loadPage(), 'T');
  assert.deepEqual(Object.keys(T), ['de', 'en']);
  assert.deepEqual(Object.keys(T.en), Object.keys(T.de));
  for (const key of Object.keys(T.de)) {
    const [de, en] = [T.de[key], T.en[key]];
    if (MAPS.includes(key)) {
      assert.deepEqual(Object.keys(en), Object.keys(de), key);
      for (const sub of Object.keys(de)) assert.ok(typeof de[sub] === 'string' && de[sub] && en[sub], `${key}.${sub}`);
    } else {
      assert.ok(typeof de === 'string' && typeof en === 'string' && de && en, key);
      assert.deepEqual(holes(en), holes(de), key);
    }
  }
});

test('every key the screens look up is there, and nothing else', () => {
  const T = evalIn(loadPage(), 'T');
  const wanted = Object.values(KEYS).join(' ').split(' ');
  assert.deepEqual(Object.keys(T.de).filter((k) => !wanted.includes(k)), [], 'keys no screen uses');
  assert.deepEqual(wanted.filter((k) => !(k in T.de)), [], 'keys missing');
  assert.deepEqual(MAPS.filter((k) => typeof T.de[k] !== 'object'), [], 'the map keys hold maps');
});

test('L fills placeholders by position and never fails', () => {
  const cases = [
    // [language, key, arguments, text]
    ['en', 'upd_q', ['0.15.0', '0.16.0'], /^Version 0\.16\.0 is on the server, you have 0\.15\.0\./],
    ['de', 'upd_q', ['0.15.0', '0.16.0'], /^Version 0\.16\.0 ist auf dem Server, du hast 0\.15\.0\./],
    ['en', 'cf_count', [0], '0 lines hidden'],
    ['en', 'cores', ['', 4], ' of 4 cores'],
    ['de', 'job_err', [], 'Fehlgeschlagen: '],
    ['en', 'job_err', [null], 'Failed: '],
    ['en', 'cores', [1.25, 2, 'surplus'], '1.25 of 2 cores'],
    ['en', 'cf3_is_json', ['shown nowhere', 'bad token'], 'JSON not readable: bad token'],
    ['en', 'no_such_key', [], 'no_such_key'],
    ['de', 'constructor', [], 'constructor'],
    ['en', 'gd_cmd_names', [], 'gd_cmd_names'],
    ['en', 'x{12}y{0}{0}{}', ['A'], 'x{12}yAA{}'],
    ['en', 'lang', [], 'Deutsch'],
    ['de', 'lang', [], 'English'],
  ];
  const page = loadPage();
  for (const [lang, key, args, want] of cases) {
    page.setLang(lang);
    const got = page.L(key, ...args);
    if (want instanceof RegExp) assert.match(got, want, `${lang} ${key}`);
    else assert.equal(got, want, `${lang} ${key}`);
  }
});

test('the language at load follows the document, anything but "en" is German', () => {
  for (const [attr, lang] of [['en', 'en'], ['de', 'de'], ['', 'de'], ['fr', 'de']]) {
    assert.equal(evalIn(loadPage({}, attr), 'LANG'), lang, attr);
  }
});

test('LO gives the language\'s map, then the German one, then an empty one', () => {
  const page = loadPage();
  page.setLang('en');
  assert.equal(page.LO('gd_cmd_names').fly, 'fly');
  evalIn(page, 'delete T.en.gd_bg_names');
  assert.equal(page.LO('gd_bg_names').spieler, 'wer ist online');
  assert.deepEqual({ ...page.LO('no_such_map') }, {});
  assert.deepEqual({ ...page.LO('lang') }, {}, 'a text is no map');
  page.setLang('de');
  assert.equal(page.LO('gd_right_names')['verbotene-items'], 'darf verbotene Items haben');
});

test('keys built from outside data are safe as markup', () => {
  const page = loadPage();
  page.setLang('en');
  const cases = [
    ['see.console', 'Read console'],
    ['team', 'Manage team'],
    ['do.<img src=x>', 'pm_do_&lt;img src=x&gt;'],
  ];
  for (const [perm, want] of cases) assert.equal(page.permName(perm), want, perm);
  assert.equal(page.tx('running'), 'running');
  assert.equal(page.tx('"><b>'), '&quot;&gt;&lt;b&gt;');
});

test('service records show the field of the page\'s language', () => {
  const page = loadPage();
  const rec = { label: 'Spielstand', labelEn: 'Save game', hint: 'nur deutsch' };
  page.setLang('de');
  assert.equal(page.twin(rec, 'label'), 'Spielstand');
  page.setLang('en');
  assert.equal(page.twin(rec, 'label'), 'Save game');
  assert.equal(page.twin(rec, 'hint'), '', 'an empty twin stays empty; the caller chooses a fallback');
});
