unit MakeRTL;

{ Make file of the runtime group: using the units compiles them into the
  library output directory. }

interface

uses
  KpSystem, KpStrUtl, KpOSApi;

{$I CursorIds.inc}

function RTLDescription: string;

implementation

{$IFDEF KP_WIN32}
{ The Windows part of the runtime is compiled with the group, after the rest. }
uses
  KpWinCon;
{$ENDIF}

function RTLDescription: string;
begin
  RTLDescription := KpRuntimeName + ' ' + VersionText(RuntimeVersion) + ' for ' + TargetName;
end;

end.
