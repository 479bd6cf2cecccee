library QXKPDB10;

{ The debugger library (sample build). }

uses
  KpShare;

function DbgVersion: LongInt; cdecl;
begin
  DbgVersion := 10;
end;

function QXKPDB10Banner: PChar; cdecl;
const
  Banner: string = '';
begin
  Banner := CompilerBanner('QXKPDB10') + #0;
  QXKPDB10Banner := @Banner[1];
end;

exports
  DbgVersion,
  QXKPDB10Banner;

begin
end.
