unit KpDos;

{ File name helpers in the manner of the old Dos unit. }

interface

function ExtractName(const Path: string): string;
function ChangeExt(const Path, Ext: string): string;

implementation

function ExtractName(const Path: string): string;
var
  I: Integer;
begin
  I := Length(Path);
  while (I > 0) and not (Path[I] in ['\', '/', ':']) do
    Dec(I);
  ExtractName := Copy(Path, I + 1, Length(Path) - I);
end;

function ChangeExt(const Path, Ext: string): string;
var
  I: Integer;
begin
  I := Length(Path);
  while (I > 0) and not (Path[I] in ['.', '\', '/', ':']) do
    Dec(I);
  if (I > 0) and (Path[I] = '.') then
    ChangeExt := Copy(Path, 1, I - 1) + Ext
  else
    ChangeExt := Path + Ext;
end;

end.
