program QXOrvel;

{ The IDE (sample build): shows who it is and what it runs on. }

uses
  OrvVer, KpSystem, KpOSApi, KpDialog, KpCrt{$IFDEF KP_WIN32}, KpWinCon{$ENDIF};

begin
  WriteRule(40);
  WriteCentered(IdeTitle, 40);
  WriteRule(40);
  ShowMessageBox('Welcome', KpRuntimeName + ' ' + VersionText(RuntimeVersion) + ' for ' + TargetName);
{$IFDEF KP_WINDOWED}
  WriteLn('Windowed application');
{$ELSE}
  WriteLn('Text-mode application');
{$ENDIF}
{$IFDEF KP_WIN32}
  WriteSystemLine('Running on ' + SystemText);
{$ENDIF}
end.
