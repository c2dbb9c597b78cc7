; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer: radiotool-<version>-setup.exe. Made by scripts/windows/make-installer.sh, which
; passes VERSION (as in CMakeLists.txt), VI_VERSION (the same as four numbers), PUBLISHER, STAGE (the
; folder with the three programs and COPYING.txt), ICON and OUTFILE.
; For the current user without administrator rights (%LOCALAPPDATA%\Programs\radiotool, HKCU), for all
; users when run elevated (Program Files, HKLM); /CurrentUser and /AllUsers choose, also with /S.

!ifndef VERSION | VI_VERSION | PUBLISHER | STAGE | ICON | OUTFILE
  !error "make this through scripts/windows/make-installer.sh"
!endif

; The programs are 64-bit, so the installer is too: native registry view and Program Files.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define PRODUCT radiotool
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
; An update goes where the last installation went, in its mode.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINST_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINST_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "$(AllUsersNotPossible)"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING

!insertmacro MUI_PAGE_WELCOME
; The GPL is no agreement to accept: it only grants rights, so the page goes on with Next.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenceBottom)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\COPYING.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\radiotool.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for every system language without a table here.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString ShortcutProgram ${LANG_ENGLISH} "Radio Tool"
LangString ShortcutProgram ${LANG_SIMPCHINESE} "数传电台工具"
LangString ShortcutDemo ${LANG_ENGLISH} "Radio Tool Demo"
LangString ShortcutDemo ${LANG_SIMPCHINESE} "数传电台工具演示"
LangString ShortcutProgramComment ${LANG_ENGLISH} "Find a serial data radio, read and write its parameters, and use it as a data link"
LangString ShortcutProgramComment ${LANG_SIMPCHINESE} "查找串口数传电台，读写电台参数，并用作数据链路"
LangString ShortcutDemoComment ${LANG_ENGLISH} "Try every feature with a simulated radio, without hardware"
LangString ShortcutDemoComment ${LANG_SIMPCHINESE} "用模拟电台试用全部功能，无需硬件"
LangString LicenceBottom ${LANG_ENGLISH} "$(^NameDA) is free software under this licence. You need not accept it to install or run the program; it gives you the right to copy, change and pass on the program under its terms. Click Next to continue."
LangString LicenceBottom ${LANG_SIMPCHINESE} "$(^NameDA) 是依据此许可证发布的自由软件。安装和运行本程序无须接受许可证；许可证允许你依照其条款复制、修改和传播本程序。请点击 [下一步(N)] 继续。"
LangString AllUsersNotPossible ${LANG_ENGLISH} "Your account has no right to install $(^Name) for all users of this computer."
LangString AllUsersNotPossible ${LANG_SIMPCHINESE} "你的帐户没有为此计算机的所有用户安装 $(^Name) 的权限。"
LangString UninstallNeedsAdmin ${LANG_ENGLISH} "$(^Name) is installed for all users of this computer: removing it needs administrator rights."
LangString UninstallNeedsAdmin ${LANG_SIMPCHINESE} "$(^Name) 是为此计算机的所有用户安装的，卸载它需要管理员权限。"

VIProductVersion "${VI_VERSION}"
VIFileVersion "${VI_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright 2026 The radiotool developers. License: GPL-3.0-or-later"
VIAddVersionKey /LANG=${LANG_ENGLISH} "License" "GPL-3.0-or-later"

; What the installer puts into $INSTDIR besides the uninstaller; the uninstaller removes these names.
!macro ForEachProgramFile DO
  !insertmacro ${DO} radiotool.exe
  !insertmacro ${DO} radiotool-demo.exe
  !insertmacro ${DO} radiotool-cli.exe
  !insertmacro ${DO} COPYING.txt
!macroend
!macro InstallFile NAME
  File "${STAGE}\${NAME}"
!macroend
!macro RemoveFile NAME
  Delete "$INSTDIR\${NAME}"
!macroend

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

; Removes the Start menu entry recorded under VALUE of this installation's key when NAME is not its name.
!macro RemoveOldShortcut VALUE NAME
  ReadRegStr $0 SHCTX "${UNINST_KEY}" "${VALUE}"
  ${If} $0 != ""
  ${AndIf} $0 != "${NAME}"
    Delete "$SMPROGRAMS\$0.lnk"
  ${EndIf}
!macroend

Section
  SetOutPath "$INSTDIR"
  !insertmacro ForEachProgramFile InstallFile
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The names follow the installer's language; one installed before in the other language goes.
  !insertmacro RemoveOldShortcut ShortcutProgram "$(ShortcutProgram)"
  !insertmacro RemoveOldShortcut ShortcutDemo "$(ShortcutDemo)"
  CreateShortcut "$SMPROGRAMS\$(ShortcutProgram).lnk" "$INSTDIR\radiotool.exe" "" "" "" "" "" "$(ShortcutProgramComment)"
  CreateShortcut "$SMPROGRAMS\$(ShortcutDemo).lnk" "$INSTDIR\radiotool-demo.exe" "" "" "" "" "" "$(ShortcutDemoComment)"

  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  ; The uninstaller carries the program's icon; the programs themselves have none built in.
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\Uninstall.exe"
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
  ; The uninstaller finds the entries under these names whatever language it later runs in.
  WriteRegStr SHCTX "${UNINST_KEY}" "ShortcutProgram" "$(ShortcutProgram)"
  WriteRegStr SHCTX "${UNINST_KEY}" "ShortcutDemo" "$(ShortcutDemo)"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Var UninstallerDir

Function un.onInit
  ; MultiUser sets $INSTDIR to the folder registered for the mode it picks, which may be another
  ; installation's: this uninstaller's folder is its own.
  StrCpy $UninstallerDir $INSTDIR
  !insertmacro MULTIUSER_UNINIT
  ; It belongs to the installation registered with its folder, and takes that one's mode whatever the
  ; command line or the account's rights suggest.
  ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
  ReadRegStr $1 HKCU "${UNINST_KEY}" "InstallLocation"
  ${If} $0 == $UninstallerDir
    ${If} $MultiUser.Privileges != "Admin"
    ${AndIf} $MultiUser.Privileges != "Power"
      MessageBox MB_OK|MB_ICONSTOP "$(UninstallNeedsAdmin)" /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
    Call un.MultiUser.InstallMode.AllUsers
  ${ElseIf} $1 == $UninstallerDir
    Call un.MultiUser.InstallMode.CurrentUser
  ${EndIf}
  StrCpy $INSTDIR $UninstallerDir
FunctionEnd

Section "Uninstall"
  !insertmacro ForEachProgramFile RemoveFile
  Delete "$INSTDIR\Uninstall.exe"

  ; Shortcuts and registration only when they are this folder's: another installation keeps its own.
  ReadRegStr $0 SHCTX "${UNINST_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    ReadRegStr $1 SHCTX "${UNINST_KEY}" "ShortcutProgram"
    ${If} $1 != ""
      Delete "$SMPROGRAMS\$1.lnk"
    ${EndIf}
    ReadRegStr $1 SHCTX "${UNINST_KEY}" "ShortcutDemo"
    ${If} $1 != ""
      Delete "$SMPROGRAMS\$1.lnk"
    ${EndIf}
    DeleteRegKey SHCTX "${UNINST_KEY}"
  ${EndIf}

  ; Only when empty: whatever else is in there is the user's.
  RMDir "$INSTDIR"
SectionEnd
