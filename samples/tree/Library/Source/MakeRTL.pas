unit MakeRTL;

{ Make file of the runtime group: using the units compiles them into the
  library output directory. }

interface

uses
  KpSystem, KpStrUtl, KpOSApi{$IFDEF KP_WIN32}, KpWinCon{$ENDIF};

{$I CursorIds.inc}

function RTLDescription: string;

implementation

function RTLDescription: string;
begin
  RTLDescription := KpRuntimeName + ' ' + VersionText(RuntimeVersion) + ' for ' + TargetName;
end;

end.
