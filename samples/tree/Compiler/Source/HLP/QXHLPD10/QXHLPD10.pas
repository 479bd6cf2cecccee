library QXHLPD10;

{ The help compiler library (sample build). }

uses
  KpShare;

function HlpVersion: LongInt; cdecl;
begin
  HlpVersion := 10;
end;

function QXHLPD10Banner: PChar; cdecl;
const
  Banner: string = '';
begin
  Banner := CompilerBanner('QXHLPD10') + #0;
  QXHLPD10Banner := @Banner[1];
end;

exports
  HlpVersion,
  QXHLPD10Banner;

begin
end.
