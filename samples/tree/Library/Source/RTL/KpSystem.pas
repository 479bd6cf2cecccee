unit KpSystem;

{ The runtime's system unit: the declarations of System.pas and the
  operations on them. }

interface

{$I System.pas}

function RuntimeVersion: TKpVersion;
function VersionText(const V: TKpVersion): string;

implementation

function RuntimeVersion: TKpVersion;
begin
  RuntimeVersion.Major := KpRuntimeMajor;
  RuntimeVersion.Minor := KpRuntimeMinor;
end;

function VersionText(const V: TKpVersion): string;
var
  Major, Minor: string;
begin
  Str(V.Major, Major);
  Str(V.Minor, Minor);
  VersionText := Major + '.' + Minor;
end;

end.
