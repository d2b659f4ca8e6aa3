; The Windows installer of Tavilon Engine, compiled by scripts/make-windows-setup
; with NSIS (makensis) on Debian. It installs the folder scripts/build-windows
; writes (the programs, SDL2.dll, the showcase and the sample with their music, the
; documentation, the licences) and the icons, adds Start menu shortcuts for the
; showcase, the sample and the documentation, the .dpk file type opened by
; `tavdemo.exe "%1"` and an entry in Apps and Features; its uninstaller takes
; exactly those away again.
;
; For the current user without administrator rights (HKCU,
; %LOCALAPPDATA%\Programs\Tavilon Engine); for all users when started
; elevated (HKLM, Program Files). /CurrentUser or /AllUsers chooses
; explicitly (/AllUsers needs an elevated start). /S installs silently, /D=DIR
; into DIR (last on the command line, as NSIS wants it). An existing
; installation of the same scope is upgraded in place, in its own folder; one
; of a newer version is left alone: the installer says so and ends with
; status 2.
;
; Defines (makensis -DNAME=VALUE): VERSION (x.y.z), OUTFILE, LICENSE_FILE
; (the licence page's text), ICON, INSTALL_FILES and UNINSTALL_FILES (the
; File and Delete lines for the folder, written by scripts/make-windows-setup
; from one listing, so the uninstaller removes exactly what was installed).

Unicode true
Target amd64-unicode
ManifestDPIAware true
; Per-user by default: an elevated start is the administrator's choice.
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "Tavilon Engine"
!define PUBLISHER "Tavilon Engine maintainers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TavilonEngine"
!define PROGID "TavilonEngine.DemoPackage"
!define MENU_FOLDER "${PRODUCT}"
!define SHOWCASE_LINK "${PRODUCT} Showcase.lnk"
!define SAMPLE_LINK "${PRODUCT} Sample Demo.lnk"
!define DOCS_LINK "${PRODUCT} Documentation.lnk"
; Status when an installation of a newer version is found, or the scope
; cannot be had (NSIS's own: 1 cancelled by the user, 2 aborted by the script).
!define STATUS_REFUSED 2

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright 2026 ${PUBLISHER}, MIT licence"

Var AllUsers        ; 1: HKLM and Program Files, 0: HKCU and the user's folders
Var Upgrading       ; 1: an installation of this scope is replaced in place
Var MadeClasses     ; 1: Software\Classes of this scope did not exist (a new user's HKCU)
Var MadeUninstall   ; 1: nor did the Uninstall key that lists installed programs
Var MadePrograms    ; 1: nor did %LOCALAPPDATA%\Programs (per user)

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

; MIT needs no acceptance: the page informs, Next goes on.
!define MUI_LICENSEPAGE_TEXT_TOP "Free software under the MIT licence; the demos' own content under CC0 1.0."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The licences of the libraries it ships are in the licenses folder."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE DirectoryPre
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; --- Scope -------------------------------------------------------------------------

!macro SCOPE_USE ALL
  ${If} ${ALL} == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  StrCpy $AllUsers ${ALL}
!macroend

;; VAR: 1 when the key does not exist in this scope's root, else 0.
!macro KEY_MISSING KEY VAR
  ClearErrors
  EnumRegKey $0 SHCTX "${KEY}" 0
  ${If} ${Errors}
    StrCpy ${VAR} 1
  ${Else}
    StrCpy ${VAR} 0
  ${EndIf}
!macroend

; Tells Explorer that file types changed, so the package icon shows at once.
!macro ASSOCIATIONS_CHANGED
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Function .onInit
  UserInfo::GetAccountType
  Pop $0
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/CurrentUser" $2
  ${IfNot} ${Errors}
    !insertmacro SCOPE_USE 0
  ${Else}
    ClearErrors
    ${GetOptions} $1 "/AllUsers" $2
    ${IfNot} ${Errors}
    ${AndIf} $0 != "Admin"
      MessageBox MB_ICONSTOP "Installing ${PRODUCT} for all users needs an elevated start (Run as administrator)." /SD IDOK
      SetErrorLevel ${STATUS_REFUSED}
      Quit
    ${EndIf}
    ${If} $0 == "Admin"
      !insertmacro SCOPE_USE 1
    ${Else}
      !insertmacro SCOPE_USE 0
    ${EndIf}
  ${EndIf}

  ; An installation of this scope: newer is left alone, older or the same is
  ; replaced where it is.
  StrCpy $Upgrading 0
  ReadRegStr $2 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $3 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $2 != ""
    ${VersionCompare} "$2" "${VERSION}" $4
    ${If} $4 == 1
      MessageBox MB_ICONSTOP "${PRODUCT} $2 is installed in $3, newer than this installer's ${VERSION}.$\r$\nNothing was changed. To install ${VERSION}, uninstall $2 first." /SD IDOK
      SetErrorLevel ${STATUS_REFUSED}
      Quit
    ${EndIf}
    ${If} $3 != ""
      StrCpy $INSTDIR $3
      StrCpy $Upgrading 1
    ${EndIf}
  ${EndIf}
  ; /D= sets the folder before this runs; otherwise the scope's usual one.
  ${If} $INSTDIR == ""
    ${If} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

; An upgrade stays in the installed folder: no folder to choose.
Function DirectoryPre
  ${If} $Upgrading == 1
    Abort
  ${EndIf}
FunctionEnd

; --- Installing ----------------------------------------------------------------------

Section "${PRODUCT}" SEC_MAIN
  SectionIn RO
  ; What holds our files and keys but may not exist yet is noted, so that the
  ; uninstaller takes away what the installation made and nothing more. An
  ; upgrade keeps what the first installation noted.
  ReadRegDWORD $R1 SHCTX "${UNINSTALL_KEY}" "TavilonMadeClasses"
  ReadRegDWORD $R2 SHCTX "${UNINSTALL_KEY}" "TavilonMadeUninstall"
  ReadRegDWORD $R3 SHCTX "${UNINSTALL_KEY}" "TavilonMadePrograms"

  ; The installed version's own uninstaller takes its files, shortcuts and keys
  ; away first, so that files a newer version no longer has do not linger.
  ${If} $Upgrading == 1
  ${AndIf} ${FileExists} "$INSTDIR\uninstall.exe"
    DetailPrint "Replacing the installed version in $INSTDIR"
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    Delete "$INSTDIR\uninstall.exe"
  ${EndIf}

  !insertmacro KEY_MISSING "Software\Classes" $MadeClasses
  !insertmacro KEY_MISSING "Software\Microsoft\Windows\CurrentVersion\Uninstall" $MadeUninstall
  StrCpy $MadePrograms 0
  ${If} $AllUsers == 0
  ${AndIfNot} ${FileExists} "$LOCALAPPDATA\Programs\*.*"
    StrCpy $MadePrograms 1
  ${EndIf}
  ${If} $R1 == 1
    StrCpy $MadeClasses 1
  ${EndIf}
  ${If} $R2 == 1
    StrCpy $MadeUninstall 1
  ${EndIf}
  ${If} $R3 == 1
    StrCpy $MadePrograms 1
  ${EndIf}

  !include "${INSTALL_FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Started from the menu, the player writes its demo.log into the
  ; shortcut's working folder, the installation's ($OUTDIR).
  CreateDirectory "$SMPROGRAMS\${MENU_FOLDER}"
  CreateShortCut "$SMPROGRAMS\${MENU_FOLDER}\${SHOWCASE_LINK}" "$INSTDIR\tavdemo.exe" '"$INSTDIR\showcase.dpk"' \
    "$INSTDIR\icons\tavdemo.ico" 0 SW_SHOWNORMAL "" "Play the showcase made with ${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${MENU_FOLDER}\${SAMPLE_LINK}" "$INSTDIR\tavdemo.exe" '"$INSTDIR\sample\sample.dpk"' \
    "$INSTDIR\icons\tavdemo.ico" 0 SW_SHOWNORMAL "" "Play the small sample demo that comes with ${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${MENU_FOLDER}\${DOCS_LINK}" "$INSTDIR\README.txt" "" "" 0 SW_SHOWNORMAL "" \
    "What ${PRODUCT} holds and where its documentation is"

  ; The file type: a package opens in the player, which plays exactly that file.
  WriteRegStr SHCTX "Software\Classes\.dpk" "" "${PROGID}"
  WriteRegStr SHCTX "Software\Classes\.dpk" "Content Type" "application/x-tavilon-dpk"
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "${PRODUCT} demo package"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\icons\application-x-tavilon-dpk.ico"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\tavdemo.exe" "%1"'
  !insertmacro ASSOCIATIONS_CHANGED

  ; Apps and Features.
  SectionGetSize ${SEC_MAIN} $0
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\icons\tavdemo.ico"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "TavilonMadeClasses" $MadeClasses
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "TavilonMadeUninstall" $MadeUninstall
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "TavilonMadePrograms" $MadePrograms
SectionEnd

; --- Uninstalling --------------------------------------------------------------------

; The scope is the one whose Apps and Features entry names this folder.
Function un.onInit
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
      ; Program Files and HKLM need the administrator: ask for it once.
      ${GetParameters} $2
      ExecShell "runas" '"$INSTDIR\uninstall.exe"' "$2"
      SetErrorLevel ${STATUS_REFUSED}
      Quit
    ${EndIf}
    !insertmacro SCOPE_USE 1
  ${Else}
    !insertmacro SCOPE_USE 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ReadRegDWORD $MadeClasses SHCTX "${UNINSTALL_KEY}" "TavilonMadeClasses"
  ReadRegDWORD $MadeUninstall SHCTX "${UNINSTALL_KEY}" "TavilonMadeUninstall"
  ReadRegDWORD $MadePrograms SHCTX "${UNINSTALL_KEY}" "TavilonMadePrograms"

  !include "${UNINSTALL_FILES}"
  Delete "$INSTDIR\uninstall.exe"
  ; The log the player wrote here when started from the menu.
  Delete "$INSTDIR\demo.log"
  ; Only when empty: an author's demos kept in the folder stay, and so does it.
  RMDir "$INSTDIR"
  ${If} $MadePrograms == 1
    RMDir "$LOCALAPPDATA\Programs"
  ${EndIf}

  Delete "$SMPROGRAMS\${MENU_FOLDER}\${SHOWCASE_LINK}"
  Delete "$SMPROGRAMS\${MENU_FOLDER}\${SAMPLE_LINK}"
  Delete "$SMPROGRAMS\${MENU_FOLDER}\${DOCS_LINK}"
  RMDir "$SMPROGRAMS\${MENU_FOLDER}"

  DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  ; .dpk only while it still names our type: another program may have taken it.
  ReadRegStr $0 SHCTX "Software\Classes\.dpk" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue SHCTX "Software\Classes\.dpk" ""
    DeleteRegValue SHCTX "Software\Classes\.dpk" "Content Type"
    DeleteRegKey /ifempty SHCTX "Software\Classes\.dpk"
  ${EndIf}
  !insertmacro ASSOCIATIONS_CHANGED
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; The parents the installer made, when nothing else has come into them.
  ${If} $MadeUninstall == 1
    DeleteRegKey /ifempty SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  ${EndIf}
  ${If} $MadeClasses == 1
    DeleteRegKey /ifempty SHCTX "Software\Classes"
  ${EndIf}
SectionEnd
