unit KpOSApi;

{ The target part of the runtime for OS/2. }

interface

function TargetName: string;
function PathSeparator: Char;

implementation

function TargetName: string;
begin
  TargetName := 'OS/2';
end;

function PathSeparator: Char;
begin
  PathSeparator := '\';
end;

end.
