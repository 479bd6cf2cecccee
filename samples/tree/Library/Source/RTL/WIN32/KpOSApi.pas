unit KpOSApi;

{ The target part of the runtime for Win32. }

interface

function TargetName: string;
function PathSeparator: Char;

implementation

function TargetName: string;
begin
  TargetName := 'Win32';
end;

function PathSeparator: Char;
begin
  PathSeparator := '\';
end;

end.
