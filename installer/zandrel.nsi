; The setup program: a per-user install of the installed layout, without
; administrator rights, into %LOCALAPPDATA%\Programs\Zandrel.
;
;   makensis -DVERSION=0.15.0 -DSRC=<dist/windows> -DOUT=<setup.exe> zandrel.nsi
;
; Command line of the setup program: /S installs silently, /D=<folder> picks
; the folder (last, unquoted), /LANG=de or /LANG=en picks the language the
; program starts in (otherwise the one chosen in the setup, or the system's).
; The uninstaller's /S keeps the member's data.

; A 64-bit setup for the 64-bit program; Unicode throughout.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION | SRC | OUT
  !error "VERSION, SRC and OUT must be defined"
!endif

!define PRODUCT "Zandrel"
!define PUBLISHER "HALDRIX"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zandrel"
; The WebView2 runtime's client key, per machine and per user.
!define WEBVIEW2_KEY "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; The program's window class: a running Zandrel holds its files open.
!define WINDOW_CLASS "ZandrelWindow"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${SRC}\zandrel.ico"
!define MUI_UNICON "${SRC}\zandrel.ico"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Zandrel.exe"
!define MUI_FINISHPAGE_RUN_NOTCHECKED

; The uninstaller's last words, chosen by what it removed.
Var UnDoneText

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$UnDoneText"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString NoRuntime ${LANG_ENGLISH} "Zandrel shows its window with the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\r$\n$\r$\nZandrel will be installed now, but it can only start once the runtime is there: install the “Microsoft Edge WebView2 Runtime” (the Evergreen version) from Microsoft's website."
LangString NoRuntime ${LANG_GERMAN} "Zandrel zeigt sein Fenster mit der Microsoft Edge WebView2 Runtime, die auf diesem Computer nicht installiert ist.$\r$\n$\r$\nZandrel wird jetzt installiert, startet aber erst, wenn die Runtime da ist: Installieren Sie die „Microsoft Edge WebView2 Runtime“ (Evergreen-Version) von der Website von Microsoft."
LangString Running ${LANG_ENGLISH} "Zandrel is running. Close it, then choose Retry."
LangString Running ${LANG_GERMAN} "Zandrel läuft gerade. Schließen Sie es und wählen Sie dann „Wiederholen“."
LangString RemoveData ${LANG_ENGLISH} "Also remove your Zandrel account and settings from this computer?$\r$\n$\r$\nWithout the account you need a new invitation to join your community again. Choose No to keep them for a later installation (folder $INSTDIR\data)."
LangString RemoveData ${LANG_GERMAN} "Auch Ihr Zandrel-Konto und Ihre Einstellungen von diesem Computer entfernen?$\r$\n$\r$\nOhne das Konto brauchen Sie eine neue Einladung, um Ihrer Community wieder beizutreten. Wählen Sie „Nein“, um sie für eine spätere Installation zu behalten (Ordner $INSTDIR\data)."
LangString KeptText ${LANG_ENGLISH} "Zandrel has been removed from your computer.$\r$\n$\r$\nYour account and settings were kept in $INSTDIR\data; a new installation in the same folder finds them."
LangString KeptText ${LANG_GERMAN} "Zandrel wurde von Ihrem Computer entfernt.$\r$\n$\r$\nIhr Konto und Ihre Einstellungen wurden in $INSTDIR\data behalten; eine neue Installation im selben Ordner findet sie."
LangString RemovedText ${LANG_ENGLISH} "Zandrel, your account and your settings have been removed from your computer."
LangString RemovedText ${LANG_GERMAN} "Zandrel, Ihr Konto und Ihre Einstellungen wurden von Ihrem Computer entfernt."
LangString StartMenu ${LANG_ENGLISH} "Zandrel - game servers for HALDRIX partners"
LangString StartMenu ${LANG_GERMAN} "Zandrel - Gameserver für HALDRIX-Partner"

Var KeepData

!macro WaitUntilClosed
  ${Do}
    FindWindow $0 "${WINDOW_CLASS}"
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" /SD IDCANCEL IDRETRY +2
    Abort
  ${Loop}
!macroend

Function .onInit
  ; /LANG=de or /LANG=en on the command line; else ask (not when silent).
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LANG=" $R1
  ${If} $R1 == "de"
    StrCpy $LANGUAGE ${LANG_GERMAN}
  ${ElseIf} $R1 == "en"
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${Else}
    !insertmacro MUI_LANGDLL_DISPLAY
  ${EndIf}
FunctionEnd

Function CheckRuntime
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_KEY}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_KEY}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_KEY}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    DetailPrint "Microsoft Edge WebView2 Runtime: not installed"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NoRuntime)" /SD IDOK
  ${Else}
    DetailPrint "Microsoft Edge WebView2 Runtime: $0"
  ${EndIf}
FunctionEnd

Section "Zandrel" SecMain
  SectionIn RO
  !insertmacro WaitUntilClosed
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${SRC}\Zandrel.exe"
  File "${SRC}\zandrel.ico"
  File "${SRC}\WebView2Loader.dll"
  SetOutPath "$INSTDIR\App\${VERSION}"
  File "${SRC}\App\${VERSION}\Zandrel-App.exe"
  SetOutPath "$INSTDIR"

  ; The language the program starts in, through its setup mode.
  ${If} $LANGUAGE = ${LANG_GERMAN}
    StrCpy $0 "de"
  ${Else}
    StrCpy $0 "en"
  ${EndIf}
  ExecWait '"$INSTDIR\App\${VERSION}\Zandrel-App.exe" --setup --lang $0'

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Zandrel.exe" "" "$INSTDIR\zandrel.ico" 0 SW_SHOWNORMAL "" "$(StartMenu)"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Language" "$LANGUAGE"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zandrel.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  Call CheckRuntime
SectionEnd

Function un.onInit
  ; The language of the setup, which the install stored.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "Language"
  ${If} $0 != ""
    StrCpy $LANGUAGE $0
  ${EndIf}
  StrCpy $KeepData 1
  StrCpy $UnDoneText "$(KeptText)"
  ; The question comes before anything is removed; silent keeps the data.
  MessageBox MB_YESNO|MB_DEFBUTTON2|MB_ICONQUESTION "$(RemoveData)" /SD IDNO IDNO +3
  StrCpy $KeepData 0
  StrCpy $UnDoneText "$(RemovedText)"
FunctionEnd

Section "Uninstall"
  !insertmacro WaitUntilClosed
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; The starter and what an update leaves beside it, the version folders.
  Delete "$INSTDIR\Zandrel.exe"
  Delete "$INSTDIR\Zandrel.exe.new"
  Delete "$INSTDIR\Zandrel.exe.old"
  Delete "$INSTDIR\zandrel.ico"
  Delete "$INSTDIR\WebView2Loader.dll"
  RMDir /r "$INSTDIR\App"
  ${If} $KeepData = 0
    RMDir /r "$INSTDIR\data"
  ${EndIf}
  DetailPrint "$UnDoneText"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
